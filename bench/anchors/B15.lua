-- B15 an error caught five calls up: it leaves five functions (none of them
-- a tail call, which would leave no frame).
function t1(i)
    error(i)
end
function t2(i)
    t1(i)
    return 0
end
function t3(i)
    t2(i)
    return 0
end
function t4(i)
    t3(i)
    return 0
end
function t5(i)
    t4(i)
    return 0
end

function run(n)
    local c = 0
    local i = 0
    while i < n do
        local ok, e = pcall(t5, i)
        if not ok then
            c = c + e
        end
        i = i + 1
    end
    return c
end
