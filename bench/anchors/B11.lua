-- B11 property access: a property of an instance with a getter and a setter
-- (the metatable's __index and __newindex), read and written n times.
P = {}
P.__index = function(self, key)
    if key == "value" then
        return rawget(self, "v")
    end
    return P[key]
end
P.__newindex = function(self, key, x)
    if key == "value" then
        rawset(self, "v", x)
    else
        rawset(self, key, x)
    end
end

function P.new()
    return setmetatable({v = 0}, P)
end

function run(n)
    local p = P.new()
    local i = 0
    while i < n do
        p.value = p.value + 1
        i = i + 1
    end
    return p.value
end
