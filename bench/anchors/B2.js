// B2 recursive calls: fib reaches itself as a global function.
function fib(n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

function run(n) {
    return fib(n);
}
