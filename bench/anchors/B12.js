// B12 calls through a super class: a method that calls the method it
// overrides.
function A() {}
A.prototype.f = function (x) {
    return x + 1;
};

function B() {
    A.call(this);
}
B.prototype = Object.create(A.prototype);
B.prototype.constructor = B;
B.prototype.f = function (x) {
    return A.prototype.f.call(this, x) + 1;
};

function run(n) {
    var b = new B();
    var s = 0;
    for (var i = 0; i < n; i++)
        s = b.f(s);
    return s;
}
