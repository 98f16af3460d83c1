// B15 a throw caught five calls up: the thrown value leaves five functions.
function t1(i) {
    throw i;
}
function t2(i) {
    t1(i);
    return 0;
}
function t3(i) {
    t2(i);
    return 0;
}
function t4(i) {
    t3(i);
    return 0;
}
function t5(i) {
    t4(i);
    return 0;
}

function run(n) {
    var c = 0;
    for (var i = 0; i < n; i++) {
        try {
            t5(i);
        } catch (e) {
            c += e;
        }
    }
    return c;
}
