#!/usr/bin/env python3
"""Writes quilby-web's page as one document (the web build runs it).

The first screen waits for every script the page runs before it, and a
script in a file of its own is a further request after the document's.
So the page's scripts are written into the document itself: each
<script src="NAME" ...></script> of the page's template becomes a
script holding NAME's text, its other attributes kept; quilby-program.js,
the program's WebAssembly, becomes a script that gives it to the page in
base 64, which the page decodes.

    page_document.py TEMPLATE.html PROGRAM.wasm DOCUMENT.html SCRIPT.js...
"""
import base64
import os
import re
import sys

PROGRAM_SCRIPT = "quilby-program.js"


def program_script(program):
    with open(program, "rb") as wasm:
        text = base64.b64encode(wasm.read()).decode("ascii")
    return f"window.quilbyProgramBase64 = '{text}';\n"


def inline(name, attributes, text):
    # A script's text ends at the first "</script" in it, whatever comes
    # after; "<!--" inside a script changes how the parser reads it.
    lowered = text.lower()
    if "</script" in lowered or "<!--" in lowered:
        sys.exit(f"page_document.py: {name} cannot be written into the page")
    return f"<script{attributes}>\n{text.rstrip()}\n</script>"


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: page_document.py TEMPLATE.html PROGRAM.wasm DOCUMENT.html SCRIPT.js...")
    template, program, document = sys.argv[1:4]
    scripts = {os.path.basename(path): path for path in sys.argv[4:]}
    with open(template, encoding="utf-8") as page:
        text = page.read()

    def script_for(match):
        name, attributes = match.group(1), match.group(2)
        if name == PROGRAM_SCRIPT:
            return inline(name, attributes, program_script(program))
        if name not in scripts:
            sys.exit(f"page_document.py: the page's script {name} was not given")
        with open(scripts[name], encoding="utf-8") as script:
            return inline(name, attributes, script.read())

    text = re.sub(r'<script src="([^"]+)"((?: [^>]*)?)></script>', script_for, text)
    with open(document, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
