-- B12 calls through a super class: a method that calls the method it
-- overrides.
A = {}
A.__index = A
function A:f(x)
    return x + 1
end

B = setmetatable({}, {__index = A})
B.__index = B
function B.new()
    return setmetatable({}, B)
end
function B:f(x)
    return A.f(self, x) + 1
end

function run(n)
    local b = B.new()
    local s = 0
    local i = 0
    while i < n do
        s = b:f(s)
        i = i + 1
    end
    return s
end
