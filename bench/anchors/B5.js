// B5 dynamic members: n members made by name, then read back by name.
function run(n) {
    var o = {};
    for (var i = 0; i < n; i++) {
        o["k" + i] = i;
        if (i % 10000 == 9999)
            rehash();
    }
    var s = 0;
    for (var i = 0; i < n; i++)
        s += o["k" + i];
    return s;
}
