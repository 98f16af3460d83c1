// B4 method calls on an instance: a prototype method.
function C() {
    this.n = 0;
}
C.prototype.inc = function () {
    this.n++;
};

function run(count) {
    var c = new C();
    for (var i = 0; i < count; i++)
        c.inc();
    return c.n;
}
