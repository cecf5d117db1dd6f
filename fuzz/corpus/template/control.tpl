$if(title)$<h1>$title/uppercase$</h1>$elseif(off)$x$else$none$endif$
$for(items)$
  - $it$$sep$,
$endfor$
$body$
