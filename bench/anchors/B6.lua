-- B6 string building: n appends of two characters (each makes a new string).
function run(n)
    local s = ""
    local i = 0
    while i < n do
        s = s .. "ab"
        i = i + 1
    end
    return #s
end
