// B7 string scanning: counts the "a" among the n characters of a text made
// beforehand; each index makes a one-character string.
var text = "";

function setup(n) {
    var s = "abracadabra";
    while (s.length < n)
        s += s;
    text = s.substring(0, n);
}

function run(n) {
    var s = text;
    var c = 0;
    for (var i = 0; i < n; i++)
        if (s[i] == "a")
            c++;
    return c;
}
