-- B1 integer loop: a counting loop that adds its counter. A while loop, not
-- the numeric for, so that each step compares and jumps as the others do.
function run(n)
    local s = 0
    local i = 0
    while i < n do
        s = s + i
        i = i + 1
    end
    return s
end
