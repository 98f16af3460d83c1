// B5 dynamic members: n members made by name, then read back by name.
// After every 10^4 members a native "rehash" (doing nothing) and one read, as
// in the ZEL program.
function run(n) {
    var o = {};
    var s = 0;
    for (var i = 0; i < n; i++) {
        o["k" + i] = i;
        if (i % 10000 == 9999) {
            rehash();
            s += o["k0"];
        }
    }
    for (var i = 0; i < n; i++)
        s += o["k" + i];
    return s;
}
