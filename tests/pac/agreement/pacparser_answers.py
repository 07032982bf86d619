"""The answers of the independent evaluator (Debian's python3-pacparser) for
a list of URL and host pairs, one line each, in the form the agreement test
compares:

  elements split at ';', blanks trimmed and runs of them made one, the
  keyword in upper case, empty elements dropped, joined by "; ";
  "(empty)" when nothing is left, "(failed)" when the evaluation failed.

Usage: pacparser_answers.py SCRIPT MY_IP PAIRS
PAIRS holds "url<TAB>host" lines. The clock and the time zone come from the
environment (the test runs this under libfaketime).
"""
import sys

import pacparser


def normal_form(answer):
    elements = []
    for element in answer.split(";"):
        words = element.split()
        if not words:
            continue
        words[0] = words[0].upper()
        elements.append(" ".join(words))
    return "; ".join(elements) if elements else "(empty)"


def main():
    script_path, my_ip, pairs_path = sys.argv[1:4]
    with open(script_path, encoding="utf-8") as f:
        script = f.read()
    pacparser.enable_microsoft_extensions()
    pacparser.init()
    pacparser.setmyip(my_ip)
    pacparser.parse_pac_string(script)
    with open(pairs_path, encoding="utf-8") as f:
        pairs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for url, host in pairs:
        try:
            answer = pacparser.find_proxy(url, host)
            print(normal_form(answer) if answer is not None else "(failed)")
        except Exception:
            print("(failed)")
    pacparser.cleanup()


if __name__ == "__main__":
    main()
