#!/usr/bin/env python3
# Writes Fuzz/Batches.cmake: the fuzz targets that compile together, one translation unit a batch
# (Fuzz/Targets.cmake, fuzz_objects_into). A target joins the first batch with room whose targets
# define none of its file-local names (a function of any parameter count, a type, a variable, a
# macro), so no batch can clash or pick another target's overload; a target with a Setup.cmake
# (definitions or libraries of its own) or a file-scope using-directive compiles alone. A target
# left out of every batch (one added since the file was written) compiles alone too: run this
# again after adding one. Needs universal-ctags.
#   python3 scripts/fuzz-batches.py [FILES_PER_BATCH]
import collections, glob, os, re, subprocess, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
size = int(sys.argv[1]) if len(sys.argv) > 1 else 16
text = open(os.path.join(root, 'Fuzz/Targets.cmake')).read()
targets = re.search(r'^set\(FUZZ_TARGETS\n(.*?)^\)', text, re.S | re.M).group(1).split()


def local_names(files):
    tags = subprocess.run(['ctags', '--fields=+sKZS', '--extras=+F', '--c++-kinds=cfsvtgeund', '-o', '-'] + files,
                          cwd=root, capture_output=True, text=True, check=True).stdout
    names = set()
    for line in tags.splitlines():
        parts = line.split('\t')
        name, kind = parts[0], parts[3] if len(parts) > 3 else ''
        fields = dict(p.split(':', 1) for p in parts[4:] if ':' in p)
        scope = fields.get('scope', '')
        if name.startswith('__anon') or kind == 'namespace' or (scope and not scope.startswith('namespace:')):
            continue
        # The two functions every target defines are renamed apart by the batch.
        if name in ('LLVMFuzzerTestOneInput', 'WriteFuzzSeeds'):
            continue
        names.add(name)
    return names


batches = []  # [targets, files, names]
for target in targets:
    files = sorted(os.path.relpath(f, root) for f in glob.glob(os.path.join(root, 'Fuzz', target, '*.cpp')))
    if not files or os.path.exists(os.path.join(root, 'Fuzz', target, 'Setup.cmake')):
        continue
    if any(re.search(r'^using namespace', open(os.path.join(root, f)).read(), re.M) for f in files):
        continue
    names = local_names(files)
    for batch in batches:
        if batch[1] + len(files) <= size and not (batch[2] & names):
            batch[0].append(target)
            batch[1] += len(files)
            batch[2] |= names
            break
    else:
        batches.append([[target], len(files), set(names)])

with open(os.path.join(root, 'Fuzz/Batches.cmake'), 'w') as out:
    out.write('# Written by scripts/fuzz-batches.py: the fuzz targets compiled together, one unit a batch\n'
              '# (fuzz_objects_into in Fuzz/Targets.cmake). Targets not listed compile alone.\n'
              'set(FUZZ_BATCHES\n')
    for batch in batches:
        if len(batch[0]) > 1:
            out.write('  "%s"\n' % ','.join(batch[0]))
    out.write(')\n')
print('%d batches of %s targets' % (len(batches), [len(b[0]) for b in batches]))
