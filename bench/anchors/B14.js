// B14 a throw caught one call up: the thrown value leaves the function that
// threw it for the try block of its caller.
function thrower(i) {
    throw i;
}

function run(n) {
    var c = 0;
    for (var i = 0; i < n; i++) {
        try {
            thrower(i);
        } catch (e) {
            c += e;
        }
    }
    return c;
}
