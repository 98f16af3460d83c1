-- B16 array items: a table filled with n items in order, then summed (Lua
-- counts from 1).
function run(n)
    local a = {}
    local i = 0
    while i < n do
        a[i + 1] = i
        i = i + 1
    end
    local s = 0
    i = 0
    while i < n do
        s = s + a[i + 1]
        i = i + 1
    end
    return s
end
