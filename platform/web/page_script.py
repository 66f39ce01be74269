#!/usr/bin/env python3
"""Writes quilby-web's page script, quilby-page.js (the web build runs it).

The page compiles and instantiates the program in the same run of its
scripts that draws the first screen, with no wait between: everything that
run needs must be at hand when it starts. So it comes as one script, one
request beside the page, which the browser reads while it arrives: the
program's WebAssembly in base 64 (the page decodes it), the page's own
script, then the generated one.

    page_script.py PROGRAM.wasm PAGE.js GENERATED.js OUT.js
"""
import base64
import sys


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: page_script.py PROGRAM.wasm PAGE.js GENERATED.js OUT.js")
    program, page, generated, script = sys.argv[1:]
    with open(program, "rb") as wasm:
        text = base64.b64encode(wasm.read()).decode("ascii")
    with open(script, "w", encoding="utf-8") as out:
        out.write("// quilby's page: its program in base 64, its script and the generated one\n")
        out.write("// (written by the build).\n")
        out.write(f"window.quilbyProgramBase64 = '{text}';\n")
        for part in (page, generated):
            with open(part, encoding="utf-8") as source:
                out.write(source.read().rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
