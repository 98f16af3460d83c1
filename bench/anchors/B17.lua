-- B17 recursive calls: fib reaches itself as a local function (an upvalue).
local function fib(n)
    if n < 2 then
        return n
    end
    return fib(n - 1) + fib(n - 2)
end

function run(n)
    return fib(n)
end
