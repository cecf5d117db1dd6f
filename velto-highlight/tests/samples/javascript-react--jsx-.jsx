import React from 'react';
// A component.
export function App({ items }) {
  const re = /ab+c/g;
  return (
    <div className="app" id={items.length}>
      <Item value={`n=${0x1F}`} />
      Text &amp; more
    </div>
  );
}
