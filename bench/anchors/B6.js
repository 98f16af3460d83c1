// B6 string building: n appends of two characters (each makes a new string).
function run(n) {
    var s = "";
    for (var i = 0; i < n; i++)
        s += "ab";
    return s.length;
}
