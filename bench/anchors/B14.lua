-- B14 an error caught one call up: pcall calls the function that raises it.
function thrower(i)
    error(i)
end

function run(n)
    local c = 0
    local i = 0
    while i < n do
        local ok, e = pcall(thrower, i)
        if not ok then
            c = c + e
        end
        i = i + 1
    end
    return c
end
