// B1 integer loop: a counting loop that adds its counter.
function run(n) {
    var s = 0;
    for (var i = 0; i < n; i++)
        s += i;
    return s;
}
