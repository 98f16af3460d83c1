// B13 a closure called through a variable: a function expression held in a
// local variable.
function run(n) {
    var f = function (x) {
        return x + 1;
    };
    var s = 0;
    for (var i = 0; i < n; i++)
        s = f(s);
    return s;
}
