#!/usr/bin/env python3
"""The message catalogue and the library's texts stay in step.

Every text defined in Common/Messages.cpp has one entry in docs/MESSAGES.md
with the same Ukrainian words, and the catalogue has no entry for a text the
library does not define. A catalogue entry is a heading that starts with the
text's name in backquotes (### `MSG_CONNECT`: ...) followed by a fenced block
holding the text; white space is compared loosely, so either file may be
wrapped or re-indented.

    usage: message_catalogue.py SOURCE_DIR     check the two files
           message_catalogue.py --self-test    check the checker
"""
import re
import sys

# A string literal, a comment, or anything else, so that comment markers
# inside literals ("http://") are left alone.
TOKEN = re.compile(r'"(?:\\.|[^"\\\n])*"|/\*.*?\*/|//[^\n]*', re.S)
DEFINITION = re.compile(
    r'\bconst\s+char\s+([A-Z][A-Z0-9_]*)\s*\[\s*\]\s*=\s*((?:"(?:\\.|[^"\\\n])*"\s*)+);')
DECLARATION = re.compile(r'\bextern\s+const\s+char\s+([A-Z][A-Z0-9_]*)\s*\[\s*\]\s*;')
LITERAL = re.compile(r'"((?:\\.|[^"\\\n])*)"')
ESCAPE = re.compile(r'\\(x[0-9A-Fa-f]+|[0-7]{1,3}|.)')
SIMPLE_ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '\\': '\\', '"': '"', "'": "'", '?': '?'}
HEADING = re.compile(r'^ {0,3}#{1,6}\s+(.*)$')
ENTRY_NAME = re.compile(r'^`([A-Z][A-Z0-9_]*)`')
FENCE = re.compile(r'^ {0,3}(`{3,}|~{3,})')


def without_comments(source):
    return TOKEN.sub(lambda m: m.group(0) if m.group(0).startswith('"') else ' ', source)


def unescape(literal):
    def one(m):
        code = m.group(1)
        if code[0] == 'x':
            return chr(int(code[1:], 16))
        if code[0] in '01234567':
            return chr(int(code, 8))
        return SIMPLE_ESCAPES.get(code, code)
    return ESCAPE.sub(one, literal)


def normal(text):
    return ' '.join(text.split())


def library_texts(header, source):
    """The texts of the library by name, and the problems found reading them."""
    code = without_comments(source)
    texts = {}
    for m in DEFINITION.finditer(code):
        texts[m.group(1)] = ''.join(unescape(l) for l in LITERAL.findall(m.group(2)))
    problems = []
    # Every name the header declares must be read from the source: a
    # definition this reader missed would otherwise drop out unnoticed.
    for name in DECLARATION.findall(without_comments(header)):
        if name not in texts:
            problems.append(f'Common/Messages.h declares {name}, but its text could not be read '
                            'from Common/Messages.cpp')
    return texts, problems


def catalogue_entries(markdown):
    """The catalogue's texts by name, and the problems found reading them."""
    entries = {}
    problems = []
    pending = None  # the entry whose heading was seen and whose block is awaited
    fence = None    # the marker of the open fenced block
    block = []
    for number, line in enumerate(markdown.splitlines(), 1):
        if fence:
            stripped = line.strip()
            if stripped.startswith(fence[0] * len(fence)) and not stripped.strip(fence[0]):
                if pending:
                    entries[pending] = '\n'.join(block)
                    pending = None
                fence = None
            else:
                block.append(line)
            continue
        opened = FENCE.match(line)
        if opened:
            fence = opened.group(1)
            block = []
            continue
        heading = HEADING.match(line)
        if not heading:
            continue
        if pending:
            problems.append(f'docs/MESSAGES.md: the entry {pending} has no fenced block with its text')
            pending = None
        named = ENTRY_NAME.match(heading.group(1).strip())
        if named:
            name = named.group(1)
            if name in entries:
                problems.append(f'docs/MESSAGES.md line {number}: a second entry for {name}')
            pending = name
    if pending:
        problems.append(f'docs/MESSAGES.md: the entry {pending} has no fenced block with its text')
    return entries, problems


def compare(header, source, markdown):
    """Every problem found: an empty list when the two agree."""
    texts, problems = library_texts(header, source)
    entries, found = catalogue_entries(markdown)
    problems += found
    if not texts:
        problems.append('no text was read from Common/Messages.cpp')
    for name, text in texts.items():
        if name not in entries:
            problems.append(f'{name} is not in docs/MESSAGES.md; its text is: {text!r}')
        elif normal(entries[name]) != normal(text):
            problems.append(f'{name} reads differently in docs/MESSAGES.md:\n'
                            f'  library:   {normal(text)!r}\n  catalogue: {normal(entries[name])!r}')
    for name in entries:
        if name not in texts:
            problems.append(f'docs/MESSAGES.md has an entry {name}, which Common/Messages.cpp '
                            'does not define')
    return problems


def check(top):
    def read(path):
        with open(f'{top}/{path}', encoding='utf-8') as f:
            return f.read()
    problems = compare(read('Common/Messages.h'), read('Common/Messages.cpp'),
                       read('docs/MESSAGES.md'))
    for problem in problems:
        print(f'FAILED: {problem}')
    if not problems:
        print('ok: docs/MESSAGES.md and Common/Messages.cpp list the same texts')
    return 1 if problems else 0


SELF_HEADER = 'extern const char MSG_A[]; /* %d */\nextern const char MSG_B[];\n'
SELF_SOURCE = ('// texts\nconst char MSG_A[] = "Виникла помилка. Код помилки: %d";\n'
               'const char MSG_B[] =\n    "Відповідь сервера (%d): " /* cut */\n    "http://x/";\n')
SELF_CATALOGUE = ('# Messages\n\n### `MSG_A`: a failure\n\n```text\nВиникла помилка. Код помилки: %d\n'
                  '```\n\nEnglish: an error.\n\n## `MSG_B`\n\n~~~\nВідповідь сервера (%d): http://x/\n~~~\n'
                  '\n## Examples\n\n```text\nВиникла помилка. Код помилки: 7\n```\n')


def self_test():
    """Each variant of the small files below agrees, or disagrees, as it should."""
    cases = [
        ('the files as they are', SELF_HEADER, SELF_SOURCE, SELF_CATALOGUE, True),
        ('the catalogue text wrapped and indented', SELF_HEADER, SELF_SOURCE,
         SELF_CATALOGUE.replace('помилка. Код', 'помилка.\n    Код'), True),
        ('the source literal split in two', SELF_HEADER,
         SELF_SOURCE.replace('"Виникла помилка. Код', '"Виникла помилка. "\n    "Код'),
         SELF_CATALOGUE, True),
        ('a word changed in the catalogue', SELF_HEADER, SELF_SOURCE,
         SELF_CATALOGUE.replace('Код помилки: %d\n```', 'Код: %d\n```', 1), False),
        ('a placeholder changed in the source', SELF_HEADER,
         SELF_SOURCE.replace('помилки: %d', 'помилки: %x'), SELF_CATALOGUE, False),
        ('an entry missing from the catalogue', SELF_HEADER, SELF_SOURCE,
         SELF_CATALOGUE.replace('## `MSG_B`', '## B'), False),
        ('an entry the library does not define', SELF_HEADER, SELF_SOURCE,
         SELF_CATALOGUE + '\n### `MSG_C`\n\n```\nІнше\n```\n', False),
        ('the same entry twice', SELF_HEADER, SELF_SOURCE,
         SELF_CATALOGUE + '\n### `MSG_A`\n\n```\nВиникла помилка. Код помилки: %d\n```\n', False),
        ('an entry without its block', SELF_HEADER, SELF_SOURCE,
         SELF_CATALOGUE.replace('~~~\nВідповідь сервера (%d): http://x/\n~~~\n', 'none\n'), False),
        ('a declared text the reader cannot see', SELF_HEADER + 'extern const char MSG_D[];\n',
         SELF_SOURCE + 'const char* const MSG_D = "x";\n', SELF_CATALOGUE, False),
    ]
    failed = 0
    for what, header, source, catalogue, agrees in cases:
        problems = compare(header, source, catalogue)
        if (not problems) != agrees:
            failed = 1
            print(f'FAILED: {what}: expected {"agreement" if agrees else "a problem"}, got '
                  f'{problems or "agreement"}')
        else:
            print(f'ok: {what}')
    return failed


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(self_test() if sys.argv[1] == '--self-test' else check(sys.argv[1]))
