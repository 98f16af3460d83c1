// B8 exceptions: n values thrown and caught; the sum of the caught values
// shows that each arrived.
function run(n) {
    var c = 0;
    for (var i = 0; i < n; i++) {
        try {
            throw i;
        } catch (e) {
            c += e;
        }
    }
    return c;
}
