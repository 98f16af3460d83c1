// B11 property access: a property of an instance with a getter and a setter,
// read and written n times.
function P() {
    this.v = 0;
}
Object.defineProperty(P.prototype, "value", {
    get: function () {
        return this.v;
    },
    set: function (x) {
        this.v = x;
    }
});

function run(n) {
    var p = new P();
    for (var i = 0; i < n; i++)
        p.value = p.value + 1;
    return p.value;
}
