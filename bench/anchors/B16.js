// B16 array items: an array filled with n items in order, then summed.
function run(n) {
    var a = [];
    for (var i = 0; i < n; i++)
        a[i] = i;
    var s = 0;
    for (var i = 0; i < n; i++)
        s += a[i];
    return s;
}
