// B17 recursive calls: fib reaches itself as a function of the enclosing
// function's scope.
function run(n) {
    function fib(n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }
    return fib(n);
}
