// B18 a constructor that creates its child with new, 1,000 levels deep, n
// times.
function Node(d) {
    this.depth = d;
    if (d > 0)
        this.child = new Node(d - 1);
}

function run(n) {
    var c = 0;
    for (var i = 0; i < n; i++)
        c += new Node(1000).depth;
    return c;
}
