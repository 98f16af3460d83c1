// B3 real arithmetic: n terms of the Leibniz series for pi.
function run(n) {
    var s = 0.0;
    for (var i = 0; i < n; i++)
        s += (i % 2 == 0 ? 1.0 : -1.0) / (2 * i + 1);
    return 4.0 * s;
}
