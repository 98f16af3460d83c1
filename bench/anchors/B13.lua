-- B13 a closure called through a variable: a function expression held in a
-- local variable.
function run(n)
    local f = function(x)
        return x + 1
    end
    local s = 0
    local i = 0
    while i < n do
        s = f(s)
        i = i + 1
    end
    return s
end
