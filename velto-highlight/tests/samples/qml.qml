import QtQuick 2.15
// TODO: theme
Rectangle {
    id: root
    property int count: 0x10
    signal clicked(string name)
    width: 2.5 * parent.width /* scaled */
    Text { text: `n=${root.count}\n` + qsTr("hi") }
    onClicked: function(name) { if (count > 3) console.log(name, true) }
    height: count > 3 ? width : 0
}
