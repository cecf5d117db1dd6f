#Requires -Version 7
<#
.SYNOPSIS
  TODO: document
#>
function Get-Square {
    param([int]$Value = 0x10)
    # square it
    if ($Value -gt 2.5) { return $Value * $Value }
}
$name = "World`t $($env:USERNAME) $count"
$lit = 'it''s'
Get-ChildItem -Path . | ForEach-Object { Write-Host $_.Name $true 4kb }
