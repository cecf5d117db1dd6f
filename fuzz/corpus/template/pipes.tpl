$for(map/pairs)$$it.key$=$it.value$ $endfor$
$items/length$ $items/first$ $items/last$ $items/rest$ $items/allbutlast$ $items/reverse$
$n/alpha$ $n/roman$ $body/chomp$ $title/nowrap$ $title/lowercase$
$title/left 10 "[" "]"$|$title/right 12$|$title/center 14 "<"$
