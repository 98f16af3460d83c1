-- B8 exceptions: n values raised with error and caught by pcall; the sum of
-- the caught values shows that each arrived.
function run(n)
    local c = 0
    local i = 0
    while i < n do
        local ok, e = pcall(error, i)
        if not ok then
            c = c + e
        end
        i = i + 1
    end
    return c
end
