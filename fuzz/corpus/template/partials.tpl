${ items:item()[, ] }
${ self() }
$item()$
$-- a comment
$$ literal ${ map.a }
