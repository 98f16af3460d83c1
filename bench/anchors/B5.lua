-- B5 dynamic members: n members made by name, then read back by name.
function run(n)
    local o = {}
    local i = 0
    while i < n do
        o["k" .. i] = i
        if i % 10000 == 9999 then
            rehash()
        end
        i = i + 1
    end
    local s = 0
    i = 0
    while i < n do
        s = s + o["k" .. i]
        i = i + 1
    end
    return s
end
