# squares
function square(x::Int)
    #= block =#
    @assert x > 0
    return x^2 + 1.5 + 0x1F
end
println("value $(square(2)) and $x\n", :sym, 'c', a[1:end], A')
