-- B18 a constructor that creates its child, 1,000 levels deep, n times.
Node = {}
Node.__index = Node

function Node.new(d)
    local o = setmetatable({depth = d}, Node)
    if d > 0 then
        o.child = Node.new(d - 1)
    end
    return o
end

function run(n)
    local c = 0
    local i = 0
    while i < n do
        c = c + Node.new(1000).depth
        i = i + 1
    end
    return c
end
