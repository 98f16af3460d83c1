#!/usr/bin/env python3
"""The checker of the 32-bit stubs (tools/check-stub-abi) on disassemblies
that this test writes: the bytes it reads from texts, a disassembly that
agrees with every row, and the same with one wrong `ret` or a wrong export
table. Usage: check_stub_abi_test.py <root>"""
import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
tool = os.path.join(root, "tools", "check-stub-abi")
loader = importlib.machinery.SourceFileLoader("check_stub_abi", tool)
spec = importlib.util.spec_from_loader("check_stub_abi", loader)
checker = importlib.util.module_from_spec(spec)
loader.exec_module(checker)
failures = 0


def expect(what, got, want):
    global failures
    if got != want:
        print("FAIL %s: %r, expected %r" % (what, got, want))
        failures += 1


# The bytes of a text: the object, a result by value, wide arguments.
for text, want in [
    ("tZELVariant::tZELVariant()", 4),
    ("tZELVariant::tZELVariant(zel_real)", 12),
    ("tZELVariant::tZELVariant(zel_int64)", 12),
    ("tZELVariant & tZELVariant::operator =(const tTVInteger)", 12),
    ("tZELVariant & tZELVariant::operator =(tZELVariantClosure)", 12),
    ("tZELVariant tZELVariant::operator ||(const tZELVariant &) const", 12),
    ("tZELVariant tZELVariant::operator -() const", 8),
    ("void * tZELVariant::operator new(size_t,void *)", 8),
    ("void tZELString::operator delete [](void *)", 4),
    ("tZELString tZELString::operator +(zel_char) const", 12),
    ("zelstr ::MOXGetAppPath()", 4),
    ("void ::ZELDoRehash()", 0),
    ("zel_uint32 ::ZELGetFPClass(zel_real)", 8),
    ("tZELString ::operator +(const zel_char *,const tZELString &)", 12),
    ("void ::MOXLinTransCopy(zel_uint32 *,zel_int,const zel_uint32 *,zel_int,zel_int,zel_int,zel_int,zel_int)", 32),
]:
    expect(text, checker.argument_bytes(text), want)

texts, pixels = checker.rows(root)
expect("rows", len(texts), 634)
names = {index: name for name, index in pixels.items()}


def disassembly(wrong_entry=None, exports=("MOXGetFunctionExporter",)):
    lines = []
    for index in sorted(texts):
        if index in names:
            head = "MOX::(anonymous namespace)::tPixelStub<void (*)(int), &MOX::%s>::Call(int)" % names[index]
        else:
            head = "MOX::(anonymous namespace)::MOXStub_%d(void*)" % index
        n = checker.argument_bytes(texts[index]) + (4 if index == wrong_entry else 0)
        lines.append("%08x <%s>:" % (index * 16, head))
        lines.append("  %x:\t55                   \tpush   %%ebp" % (index * 16))
        lines.append("  %x:\tc2 %02x 00             \tret    $0x%x" % (index * 16 + 1, n, n) if n
                     else "  %x:\tc3                   \tret    " % (index * 16 + 1))
    # As objdump -p prints them: names by their place from the ordinal base.
    lines.append("Export Address Table -- Ordinal Base 2")
    for place, name in enumerate(exports):
        lines.append("\t[   %d] +base[   %d] %04x Export RVA" % (place, place + 2, 0x15b0 + place))
    lines.append("")
    lines.append("[Ordinal/Name Pointer] Table")
    for place, name in enumerate(exports):
        lines.append("\t[   %d] %s" % (place, name))
    lines.append("")
    return "\n".join(lines)


def run(text):
    with tempfile.NamedTemporaryFile("w", suffix=".dis", delete=False) as f:
        f.write(text)
    try:
        return subprocess.run([sys.executable, tool, f.name, root], capture_output=True, text=True)
    finally:
        os.unlink(f.name)


ok = run(disassembly())
expect("an agreeing disassembly passes", ok.returncode, 0)
bad = run(disassembly(wrong_entry=84))
expect("one wrong ret fails", bad.returncode, 1)
expect("the wrong entry is named", "entry 84 " in bad.stdout and bad.stdout.count("check-stub-abi:") == 1, True)
extra = run(disassembly(exports=("MOXGetFunctionExporter", "MOXAddLog")))
expect("another engine export fails", extra.returncode, 1)
none = run(disassembly(exports=()))
expect("a missing exporter fails", none.returncode, 1)

if failures:
    sys.exit(1)
print("check-stub-abi: every case as expected")
