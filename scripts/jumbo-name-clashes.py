#!/usr/bin/env python3
# Lists file-local names that two files of one folder define for the same library or test
# executable: in a jumbo batch (cmake/EngineTargets.cmake) they would clash, today or once the
# folder's batches move. Reads the batches of a configured build folder; needs universal-ctags.
#   python3 scripts/jumbo-name-clashes.py BUILD_FOLDER
# Names defined with the same number of parameters count as a clash; a macro that its file
# #undefs again is listed too, for a look.
import collections, glob, os, re, subprocess, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build')
targets = collections.defaultdict(list)
for jumbo in sorted(glob.glob(build + '/**/Jumbo/*.cpp', recursive=True)):
    targets[re.sub(r'_\d+\.cpp$', '', os.path.basename(jumbo))] += re.findall(r'#include "([^"]+)"', open(jumbo).read())
found = 0
for target, files in sorted(targets.items()):
    tags = subprocess.run(['ctags', '--fields=+sKZS', '--extras=+F', '--c++-kinds=cfsvtgeund', '-o', '-'] + files,
                          cwd=root, capture_output=True, text=True).stdout
    where = collections.defaultdict(set)
    aliases, others = collections.defaultdict(set), collections.defaultdict(set)
    for line in tags.splitlines():
        parts = line.split('\t')
        name, path, kind = parts[0], parts[1], parts[3] if len(parts) > 3 else ''
        fields = dict(p.split(':', 1) for p in parts[4:] if ':' in p)
        scope = fields.get('scope', '')
        if name in ('TEST', 'TEST_F', 'TEST_P', 'SetUp', 'TearDown', 'main') or name.startswith('__anon'):
            continue
        if (scope and not scope.startswith('namespace:')) or kind == 'namespace':
            continue
        if kind == 'function':
            signature = fields.get('signature', '()')
            kind += '/%d' % (0 if signature == '()' else signature.count(',') + 1)
        namespace = re.sub(r'__anon[0-9a-f]+(::)?', '', scope.split(':', 1)[1]) if scope else ''
        where[(namespace, name, kind)].add(path)
        # A type alias clashes with a function or variable of its name too (`using Pixel = ...`
        # beside a `Pixel(...)` function): listed under the alias's kind.
        (aliases if kind == 'typedef' else others)[(namespace, name)].add(path)
    for key in aliases:
        if key in others:
            where[(key[0], key[1], 'typedef')] |= others[key]
    for (namespace, name, kind), paths in sorted(where.items()):
        folders = collections.defaultdict(list)
        for path in sorted(paths):
            folders[os.path.dirname(path)].append(path)
        for same in folders.values():
            if len(same) > 1:
                found += 1
                print('%s: %s %s%s in %s' % (target, kind, namespace + '::' if namespace else '', name, ' '.join(same)))
sys.exit(1 if found else 0)
