-- B5 dynamic members: n members made by name, then read back by name.
-- After every 10^4 members a native "rehash" (doing nothing) and one read, as
-- in the ZEL program.
function run(n)
    local o = {}
    local s = 0
    local i = 0
    while i < n do
        o["k" .. i] = i
        if i % 10000 == 9999 then
            rehash()
            s = s + o["k0"]
        end
        i = i + 1
    end
    i = 0
    while i < n do
        s = s + o["k" .. i]
        i = i + 1
    end
    return s
end
