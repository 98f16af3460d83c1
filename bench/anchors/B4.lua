-- B4 method calls on an instance: a method found through the metatable.
C = {}
C.__index = C

function C.new()
    return setmetatable({n = 0}, C)
end

function C:inc()
    self.n = self.n + 1
end

function run(count)
    local c = C.new()
    local i = 0
    while i < count do
        c:inc()
        i = i + 1
    end
    return c.n
end
