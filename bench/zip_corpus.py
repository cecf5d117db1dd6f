"""Writes the benchmark corpus: about 50 MB of mixed text parts (XML, CSS,
JSON and prose), the same for the C++ and the Python runs."""
import random
import sys

out_dir = sys.argv[1]
target = 50 * 1000 * 1000
rng = random.Random(8)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 11)))
         for _ in range(5000)]


def prose(n):
    return ' '.join(rng.choice(words) for _ in range(n))


def xml_part():
    paras = ''.join('<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">%s</w:t></w:r></w:p>\n'
                    % prose(rng.randint(5, 60)) for _ in range(rng.randint(100, 900)))
    return '<?xml version="1.0" encoding="UTF-8"?>\n<w:document><w:body>\n%s</w:body></w:document>\n' % paras


def css_part():
    return ''.join('.%s-%d { margin: %dpx %dpx; color: #%06x; font-family: "%s"; }\n'
                   % (rng.choice(words), i, rng.randint(0, 40), rng.randint(0, 40),
                      rng.randint(0, 0xFFFFFF), rng.choice(words)) for i in range(rng.randint(200, 2000)))


def json_part():
    return '[' + ',\n'.join('{"id": %d, "name": "%s", "tags": ["%s", "%s"], "score": %f}'
                            % (i, prose(3), rng.choice(words), rng.choice(words), rng.random())
                            for i in range(rng.randint(200, 2000))) + ']\n'


def text_part():
    return '\n\n'.join(prose(rng.randint(40, 200)) for _ in range(rng.randint(50, 400))) + '\n'


makers = [xml_part, css_part, json_part, text_part]
total = 0
with open(out_dir + '/corpus.bin', 'wb') as blob, open(out_dir + '/corpus.txt', 'w') as index:
    i = 0
    while total < target:
        data = makers[i % len(makers)]().encode()
        blob.write(data)
        index.write('part%04d.%s %d\n' % (i, ['xml', 'css', 'json', 'txt'][i % 4], len(data)))
        total += len(data)
        i += 1
