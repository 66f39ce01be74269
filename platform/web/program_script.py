#!/usr/bin/env python3
"""Writes quilby's WebAssembly as a script of the page (the web build runs it).

The page compiles and instantiates the program in the same run of its
scripts that draws the first screen, with no wait between: the bytes must
be at hand when the scripts run, not on their way. So they come as a
script, in base 64, which the page decodes.

    program_script.py PROGRAM.wasm SCRIPT.js
"""
import base64
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: program_script.py PROGRAM.wasm SCRIPT.js")
    program, script = sys.argv[1:]
    with open(program, "rb") as wasm:
        text = base64.b64encode(wasm.read()).decode("ascii")
    with open(script, "w", encoding="ascii") as out:
        out.write("// quilby's program, its WebAssembly in base 64 (written by the build).\n")
        out.write(f"window.quilbyProgramBase64 = '{text}';\n")


if __name__ == "__main__":
    main()
