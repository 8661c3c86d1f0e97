import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// Practice: read the character aloud, pick the word Doudou read out, hear the example sentence.
Flickable {
    id: root
    objectName: "learn-practice-step"

    property LearnSessionController controller
    property real gutter: 16
    property bool wide: false
    readonly property var character: controller ? controller.currentCharacter : ({})
    readonly property var words: controller ? controller.wordOptions : []

    contentWidth: width
    contentHeight: column.implicitHeight + 8 + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: root.contentHeight > root.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    Column {
        id: column
        x: root.gutter
        y: 8
        width: root.width - 2 * root.gutter
        spacing: 14

        LearnStepHeader {
            width: parent.width
            character: root.character.char || ""
            title: "练一练"
            subtitle: (root.character.pinyin || "") + " · 放进词语和句子里读一读"
        }

        ReadingPractice {
            objectName: "learn-reading-practice"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.character.char || ""
            pinyin: root.character.pinyin || ""
            size: 148
        }

        MtText {
            objectName: "learn-use-section"
            text: "用一用 · 两个词语"
            textStyle: AppTheme.text.titleMedium
            Accessible.role: Accessible.Heading
        }

        Row {
            id: cards
            objectName: "learn-practice-words"
            width: parent.width
            spacing: 10

            Repeater {
                model: root.words
                delegate: T.Button {
                    id: card
                    required property var modelData
                    objectName: "learn-practice-word-" + modelData.index
                    width: (cards.width - cards.spacing * (root.words.length - 1)) / Math.max(1, root.words.length)
                    implicitHeight: 64
                    focusPolicy: Qt.StrongFocus
                    text: modelData.word
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.word
                    onClicked: root.controller.tapWord(modelData.index)
                    background: Rectangle {
                        radius: 18
                        color: card.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                        border.width: card.visualFocus ? 2 : 1
                        border.color: card.visualFocus ? AppTheme.palette.primary : AppTheme.palette.outline
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.text
                                color: AppTheme.palette.ink
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 22
                                font.weight: Font.Bold
                            }
                            MtGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                name: "speaker"
                                filled: true
                                color: AppTheme.palette.primary
                            }
                        }
                    }
                }
            }
        }

        MtText {
            objectName: "learn-sentence-section"
            text: "一句话"
            textStyle: AppTheme.text.titleMedium
            Accessible.role: Accessible.Heading
        }

        T.Button {
            id: sentence
            objectName: "learn-practice-sentence"
            width: parent.width
            implicitHeight: sentenceText.implicitHeight + 28
            focusPolicy: Qt.StrongFocus
            text: root.character.sentence || ""
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: root.controller.playSentence()
            background: Rectangle {
                radius: 18
                color: sentence.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                border.width: sentence.visualFocus ? 2 : 1
                border.color: sentence.visualFocus ? AppTheme.palette.primary : AppTheme.palette.outline
            }
            contentItem: Item {
                MtGlyph {
                    id: sentenceIcon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    name: "speaker"
                    filled: true
                    color: AppTheme.palette.primary
                }
                MtText {
                    id: sentenceText
                    anchors.left: sentenceIcon.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: sentence.text
                    textStyle: AppTheme.text.bodyLarge
                    Accessible.ignored: true
                }
            }
        }
    }
}
