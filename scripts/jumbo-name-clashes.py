#!/usr/bin/env python3
# Lists file-local names that two files of one folder (of the whole library, where its batches span
# folders) define for the same library or test executable: in a jumbo batch (cmake/EngineTargets.cmake)
# they would clash, today or once the batches move. Reads the batches of a configured build folder; needs universal-ctags.
#   python3 scripts/jumbo-name-clashes.py BUILD_FOLDER
# Names defined with the same number of parameters count as a clash; a macro counts unless every
# file that defines it #undefs it again after its last definition (then it stays in its file).
import collections, glob, os, re, subprocess, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build')
targets = collections.defaultdict(list)
renamed = collections.defaultdict(set)
# Targets with a batch of files from several folders (PLAYER_JUMBO_ACROSS_FOLDERS): there any two
# files of the target may share a batch once its batches move, not only two of one folder.
across = set()
for jumbo in sorted(glob.glob(build + '/**/Jumbo/*.cpp', recursive=True)):
    target = re.sub(r'_\d+\.cpp$', '', os.path.basename(jumbo))
    content = open(jumbo).read()
    included = re.findall(r'#include "([^"]+)"', content)
    targets[target] += included
    # Names a batch renames around each file (the fuzz targets' two functions) are apart already.
    renamed[target] |= set(re.findall(r'^#define (\w+) ', content, re.M))
    if len(set(os.path.dirname(path) for path in included)) > 1:
        across.add(target)
found = 0
for target, files in sorted(targets.items()):
    tags = subprocess.run(['ctags', '--fields=+sKZS', '--fields-c++=+{properties}', '--extras=+F', '--c++-kinds=cfsvtgeund',
                           '-o', '-'] + files, cwd=root, capture_output=True, text=True).stdout
    lines = [line.split('\t') for line in tags.splitlines()]
    # An unscoped enum's enumerators are names of the scope that holds the enum: a file's
    # `enum { kTransformClassID = 4 }` clashes with another file's constant of that name.
    enums = {}
    for parts in lines:
        fields = dict(p.split(':', 1) for p in parts[4:] if ':' in p)
        if len(parts) > 3 and parts[3] == 'enum':
            scope = fields.get('scope', '')
            full = scope.split(':', 1)[1] + '::' + parts[0] if scope else parts[0]
            enums[(parts[1], full)] = None if 'scopedenum' in fields.get('properties', '') else scope
    where = collections.defaultdict(set)
    named = collections.defaultdict(set)
    for parts in lines:
        name, path, kind = parts[0], parts[1], parts[3] if len(parts) > 3 else ''
        fields = dict(p.split(':', 1) for p in parts[4:] if ':' in p)
        scope = fields.get('scope', '')
        if kind == 'enumerator' and scope.startswith('enum:'):
            scope = enums.get((path, scope.split(':', 1)[1]), scope)
            if scope is None:
                continue
        if name in ('TEST', 'TEST_F', 'TEST_P', 'SetUp', 'TearDown', 'main') or name.startswith('__anon') or name in renamed[target]:
            continue
        if (scope and not scope.startswith('namespace:')) or kind == 'namespace':
            continue
        if kind == 'function':
            signature = fields.get('signature', '()')
            kind += '/%d' % (0 if signature == '()' else signature.count(',') + 1)
        namespace = re.sub(r'__anon[0-9a-f]+(::)?', '', scope.split(':', 1)[1]) if scope else ''
        where[(namespace, name, kind)].add(path)
        if kind != 'macro':
            named[(namespace, name)].add(path)
    # A type or variable clashes with any other name of its spelling too (`using Pixel = ...`
    # beside a `Pixel(...)` function, a `struct Inputs` beside a variable `Inputs`): listed under
    # its own kind. Only functions of different parameter counts live side by side (overloads).
    for (namespace, name, kind) in list(where):
        if kind != 'macro' and not kind.startswith('function/'):
            where[(namespace, name, kind)] |= named[(namespace, name)]
    def undone(name, path):
        text = open(os.path.join(root, path), errors='replace').read()
        defined = [m.end() for m in re.finditer(r'^\s*#\s*define\s+%s\b' % re.escape(name), text, re.M)]
        return bool(defined) and re.search(r'^\s*#\s*undef\s+%s\b' % re.escape(name), text[defined[-1]:], re.M) is not None
    for (namespace, name, kind), paths in sorted(where.items()):
        if kind == 'macro' and all(undone(name, path) for path in paths):
            continue
        folders = collections.defaultdict(list)
        for path in sorted(paths):
            folders['' if target in across else os.path.dirname(path)].append(path)
        for same in folders.values():
            if len(same) > 1:
                found += 1
                print('%s: %s %s%s in %s' % (target, kind, namespace + '::' if namespace else '', name, ' '.join(same)))
sys.exit(1 if found else 0)
