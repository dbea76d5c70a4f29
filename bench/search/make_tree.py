#!/usr/bin/env python3
"""Writes the search benchmark tree: about 20,000 files and 440 MB in nested folders, with
excluded folders, large and binary files and a few hits of NEEDLE. Deterministic."""
import os
import random
import sys

NEEDLE = "quillane_needle_42"
root = sys.argv[1]
rng = random.Random(42)

words = ("the of and to in is that for it as with was on be by this are or from at which but "
         "not have an they you were their one all we can her has there been if more when will "
         "would who so no value error return function result config data index item list "
         "élève château déjà naïve cœur été où français garçon façade").split()
code_lines = [
    "def {w}_{n}(self, {v}):", "    return self.{w} + {n}", "const {w} = require('{v}');",
    "if ({w} > {n}) {{ {v}({w}); }}", "  \"{w}\": \"{v} {n}\",", "<div class=\"{w}\">{v}</div>",
    "{w},{v},{n},{n}.5,\"{w} {v}\"", "[2024-06-11 12:{n}] INFO {w} {v} done in {n} ms",
    "# {w} {v} {w} {v}", ".{w} {{ margin: {n}px; }}",
]


def prose_line():
    return " ".join(rng.choice(words) for _ in range(rng.randint(4, 16)))


def code_line():
    return rng.choice(code_lines).format(w=rng.choice(words), v=rng.choice(words), n=rng.randint(0, 999))


pool = [prose_line() if i % 2 else code_line() for i in range(20000)]


pool_bytes = [line.encode("utf-8") for line in pool]


def text_of(size, crlf=False):
    """At most `size` bytes of whole lines."""
    end = b"\r\n" if crlf else b"\n"
    parts, total = [], 0
    while total < size:
        line = pool_bytes[rng.randrange(len(pool_bytes))] + end
        if total + len(line) > size:
            break
        parts.append(line)
        total += len(line)
    return b"".join(parts)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


searched = ["txt", "py", "md", "json", "html", "css", "js", "log", "csv", "xml", "ini", "cfg"]
hits_left = 24
count = 0
for top in range(40):
    for sub in range(25):
        folder = os.path.join(root, "project%02d" % top, "module%02d" % sub, "src" if sub % 3 else "docs")
        for i in range(18):
            size = int(min(200000, rng.lognormvariate(9.2, 1.0)))
            text = text_of(size, crlf=(i % 7 == 0))
            if hits_left and rng.random() < 0.0016:
                lines = text.split(b"\n")
                lines[len(lines) // 2] += (" " + NEEDLE + " [found]").encode()
                text = b"\n".join(lines)
                hits_left -= 1
            write(os.path.join(folder, "file%02d.%s" % (i, searched[(i + sub) % len(searched)])), text)
            count += 1
        # files the search passes over by name
        write(os.path.join(folder, "image%02d.png" % sub), bytes(rng.getrandbits(8) for _ in range(3000)))
        count += 1
# large files, read by every tool (up to exactly the 5 MiB limit)
for i in range(40):
    size = rng.randint(2, 5) * 1024 * 1024
    tail = (NEEDLE + " near the end\n").encode() if i == 10 else b""
    write(os.path.join(root, "data", "large%02d.log" % i), text_of(size - len(tail)) + tail)
    count += 1
# large files the search passes over by name
for i in range(4):
    write(os.path.join(root, "data", "archive%02d.bin" % i), os.urandom(20 * 1024 * 1024))
# text with invalid bytes and NUL bytes
for i in range(40):
    junk = bytes(rng.getrandbits(8) for _ in range(20000))
    write(os.path.join(root, "logs", "binary%02d.log" % i), text_of(20000) + junk + text_of(20000))
    count += 1
# folders that are never entered
for name in ["node_modules", ".git", "build", "dist", "venv", ".venv", "__pycache__"]:
    for i in range(300):
        write(os.path.join(root, "project00", name, "pkg%03d" % (i // 20), "index%02d.js" % (i % 20)),
              text_of(20000) + NEEDLE.encode() + b"\n")
write(os.path.join(root, "project01", "notes", "hit.md"), "first\n" + NEEDLE + "\n")
print("files written:", count, file=sys.stderr)
