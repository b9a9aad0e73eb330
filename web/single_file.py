#!/usr/bin/env python3
"""Writes aki.html: the built page in one file that works opened from disk, offline.

    single_file.py PAGE_DIR OUTPUT

The page's modules become one inline module (their imports and exports dropped: they
share no names), the worker's script with each program's loader and its WebAssembly
(base64) becomes a string that the page starts as a worker from a blob URL, and the
style, the icon and the sample deck go inline too. The content security policy allows
exactly the inline script and style (by their SHA-256), WebAssembly, and workers and
images from blob URLs; nothing is fetched.
"""

import base64
import hashlib
import json
import re
import sys
from pathlib import Path

PAGE_MODULES = ["deck-text.js", "runner.js", "editor.js", "cases-table.js", "app.js"]
WORKER_MODULES = ["deck-text.js", "worker.js"]


def plain_script(text):
    """A module's text without its imports and with its exports as plain declarations."""
    text = re.sub(r"^import [^;]*;\n", "", text, flags=re.M)
    return re.sub(r"^export ", "", text, flags=re.M)


def program_loader(name, page):
    """The program's ES module factory as an expression, its WebAssembly beside it."""
    loader = (page / f"{name}.js").read_text(encoding="utf-8")
    # The loader locates its .wasm from its own address, which a blob has not; it is
    # never fetched, the worker hands the module over.
    loader = loader.replace("import.meta.url", "\"http://inline.invalid/\"")
    if "export default Module;" not in loader:
        raise SystemExit(f"{name}.js: no 'export default Module;' to inline")
    loader = loader.replace("export default Module;", "return Module;")
    wasm = base64.b64encode((page / f"{name}.wasm").read_bytes()).decode("ascii")
    return f"self.akiInlinePrograms[{json.dumps(name)}] = {{ wasm: {json.dumps(wasm)}, factory: (() => {{\n{loader}\n}})() }};\n"


def script_literal(text):
    """text as a JavaScript string literal that cannot end the script element."""
    return json.dumps(text).replace("</", "<\\/")


def sha256(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii") + "'"


def main():
    page, output = Path(sys.argv[1]), Path(sys.argv[2])
    programs = json.loads((page / "programs.json").read_text(encoding="utf-8"))
    worker = "self.akiInlinePrograms = {};\n"
    worker += "".join(program_loader(name, page) for name in programs)
    worker += "".join(plain_script((page / name).read_text(encoding="utf-8")) for name in WORKER_MODULES)

    sample = base64.b64encode((page / "sample" / "AKI.DAT").read_bytes()).decode("ascii")
    script = (
        f"self.akiSampleDeck = {json.dumps(sample)};\n"
        f"const akiWorkerUrl = URL.createObjectURL(new Blob([{script_literal(worker)}], {{ type: 'text/javascript' }}));\n"
        "self.akiMakeWorker = () => new Worker(akiWorkerUrl);\n"
        + "".join(plain_script((page / name).read_text(encoding="utf-8")) for name in PAGE_MODULES)
    )
    style = (page / "style.css").read_text(encoding="utf-8")
    icon = base64.b64encode((page / "favicon.svg").read_bytes()).decode("ascii")
    policy = (
        f"default-src 'none'; script-src {sha256(script)} 'wasm-unsafe-eval' blob:; worker-src blob:; "
        f"style-src {sha256(style)}; img-src blob: data:; connect-src 'none'; object-src 'none'; "
        "base-uri 'none'; form-action 'none'"
    )

    html = (page / "index.html").read_text(encoding="utf-8")
    replacements = [
        (r'<meta http-equiv="Content-Security-Policy"\s+content="[^"]*">',
         f'<meta http-equiv="Content-Security-Policy"\n      content="{policy}">'),
        (r'<link rel="icon" href="favicon.svg" type="image/svg\+xml">',
         f'<link rel="icon" href="data:image/svg+xml;base64,{icon}" type="image/svg+xml">'),
        (r'<link rel="stylesheet" href="style.css">', f"<style>{style}</style>"),
        (r'<script type="module" src="app.js"></script>', f'<script type="module">{script}</script>'),
    ]
    for pattern, replacement in replacements:
        html, count = re.subn(pattern, lambda _: replacement, html)
        if count != 1:
            raise SystemExit(f"index.html: {pattern!r} not found once")
    html = html.replace("<!-- Everything the page uses is in its own folder;", "<!-- Everything the page uses is in this file;")
    temporary = output.with_suffix(".tmp")
    temporary.write_text(html, encoding="utf-8")
    temporary.replace(output)


if __name__ == "__main__":
    main()
