-- B3 real arithmetic: n terms of the Leibniz series for pi. "/" divides as
-- reals, "%" of integers is an integer.
function run(n)
    local s = 0.0
    local i = 0
    while i < n do
        s = s + (i % 2 == 0 and 1.0 or -1.0) / (2 * i + 1)
        i = i + 1
    end
    return 4.0 * s
end
