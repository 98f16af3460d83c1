-- B7 string scanning: counts the "a" among the n characters of a text made
-- beforehand. s:sub(i, i) rather than s:byte(i), so that each step yields a
-- one-character string as the others do.
text = ""

function setup(n)
    local s = "abracadabra"
    while #s < n do
        s = s .. s
    end
    text = s:sub(1, n)
end

function run(n)
    local s = text
    local c = 0
    local i = 1
    while i <= n do
        if s:sub(i, i) == "a" then
            c = c + 1
        end
        i = i + 1
    end
    return c
end
